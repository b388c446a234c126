#pragma once

class QToolBar;

// Lays the tool bar's widgets out from left to right in ascending "Tag" property order (0 to
// count-1); invisible widgets keep their place and take no room, tags at or past the count
// are not moved.
void OrdenaBotoesToolBar(QToolBar *toolBar);
