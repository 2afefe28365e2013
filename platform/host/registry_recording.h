// Records what is done to the in-memory registry while a recording lives: every creation, write
// and removal, and if asked every key that a call names, in the order they happen. A tool runs the
// registrar inside one to learn what that run did, with nothing beside the registrar to say it.
#pragma once

#include "platform/host/host_registry.h"

#include <utility>
#include <vector>

class RegistryRecording {
public:
    explicit RegistryRecording(bool namedKeys);  // one recording at a time
    RegistryRecording(const RegistryRecording&) = delete;
    RegistryRecording& operator=(const RegistryRecording&) = delete;
    ~RegistryRecording();

    // Stops recording; what was recorded stays.
    void Stop();
    const std::vector<RegistryChangeEvent>& Events() const { return events; }
    // Hands the events over; the recording is left empty.
    std::vector<RegistryChangeEvent> TakeEvents() { return std::move(events); }

private:
    std::vector<RegistryChangeEvent> events;
    bool recording = true;
};
