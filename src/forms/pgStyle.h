#pragma once

// How a lookup dialog shows its rows: the list only, or the list with the search panel.
enum pgStyle { pgSingle, pgWordSearch };
