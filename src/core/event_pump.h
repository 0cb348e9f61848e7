#pragma once

namespace kopirel {

// How the window thread waits without freezing: the program runs Qt's event loop, the console
// sleeps, tests advance a fake clock.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes the window events that are pending now.
    virtual void processEvents() = 0;
    // Processes pending events, waits `milliseconds`, and processes pending events again.
    virtual void pauseWithEvents(int milliseconds) = 0;
};

}  // namespace kopirel
