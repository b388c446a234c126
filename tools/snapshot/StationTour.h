#pragma once

// The station's screen in each of its states, as the operator sees it: a tour that drives the
// open station with the scale simulator (through its control port) and real boxes, and saves a
// picture of each state, the boxes drawn over the screen as they stand on it. The heights of
// the texts the operator reads from a distance are measured on each picture.

#include <QList>
#include <QString>

#include <functional>

class TF_PesagemDIF;

struct TourOptions
{
    QString folder;        // where the pictures go
    QString prefix;        // of each picture's name ("station-1920x1080")
    quint16 scaleControl = 0;
    QString code;          // a half waiting to be weighed
    double load = 245.5;   // what the scale weighs it at
    QString nextCode;      // another waiting half, for the error box
    QString refusedCode;   // a half already classified
    int timeoutMs = 20000; // per step
    // Keeps the station from reading its occurrences again (true) or lets it (false), so that
    // a step after a half's commit fails; empty: that state is left out.
    std::function<void(bool)> breakReread;
};

struct TourPicture
{
    QString state;
    QString file;
    // Heights in pixels of the first capital or digit; 0 where the picture shows none.
    int net = 0, message = 0, header = 0, status = 0, grid = 0, box = 0;
    int mark = 0; // the recorded half's mark under the net
};

// Runs the tour on a station that is shown and connected; pictures in the order taken. Throws
// std::runtime_error when a state is not reached.
QList<TourPicture> runTour(TF_PesagemDIF &tela, const TourOptions &options);
