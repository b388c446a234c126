#pragma once

// The scale simulator (tools/scale_sim.py) on free loopback ports, in the demo workstation's
// reading layout, driven through its control port.

#include <QProcess>
#include <QString>

class SimuladorBalanca
{
public:
    SimuladorBalanca();
    ~SimuladorBalanca();
    SimuladorBalanca(const SimuladorBalanca &) = delete;
    SimuladorBalanca &operator=(const SimuladorBalanca &) = delete;

    // One control command ("load 180.5", "off", ...); true when the simulator answered "ok".
    bool comando(const char *texto);

    int portaTcp = 0;
    int portaControle = 0;

private:
    QProcess m_processo;
};
