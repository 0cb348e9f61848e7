#pragma once
// The window thread's waiting on Qt: events keep running while the hidden browser loads.

#include "web/browser_fetch.h"

namespace kopirel {

class QtEventPump : public EventPump {
public:
    // QCoreApplication::processEvents.
    void processEvents() override;
    // Processes pending events, runs the event loop for `milliseconds` (so the window stays usable
    // and the browser's signals arrive during the wait), and processes pending events again.
    void pauseWithEvents(int milliseconds) override;
};

}  // namespace kopirel
