// One tick of the graph's sampling: the monitor block of the polled station through the paced
// link, decoded into the four curves of the model.
#pragma once

#include "monitor/OscillographModel.h"

#include <QTime>

namespace kvd {

class Prompter;
class SerialLink;

class GraphSampler {
public:
    GraphSampler(SerialLink& link, Prompter& prompter) : link_(link), prompter_(prompter) {}

    // One request of the 11 words from 0x2523. True when the sample was taken; false after a
    // failed exchange or reply (the message has been shown, the data stays), when the caller
    // stops its timer. `now` is the sample's local time.
    bool sample(OscillographModel& model, int station, const QTime& now);

private:
    SerialLink& link_;
    Prompter& prompter_;
};

} // namespace kvd
