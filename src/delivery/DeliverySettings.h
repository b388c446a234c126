#pragma once

// How the station tries again what it owes the traceability service: a report that failed its
// attempts waits `firstRetrySeconds` before its next round, twice that after the next failure,
// and so on up to `maxRetrySeconds`; every `scanSeconds` the station also looks for reports of its
// workstation that another station left. The environment first (KARVO_DELIVERY_RETRY_FIRST,
// KARVO_DELIVERY_RETRY_MAX, KARVO_DELIVERY_SCAN), then the module's settings file (section
// "delivery": retry_first, retry_max, scan), else the defaults below.

namespace karvo::delivery {

struct DeliverySettings
{
    int firstRetrySeconds = 30;
    int maxRetrySeconds = 900;
    int scanSeconds = 300;

    static DeliverySettings fromEnvironment();
};

} // namespace karvo::delivery
