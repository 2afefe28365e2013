// Records what is done to the in-memory registry while a recording lives: every key that a call
// names, and every creation, write and removal, in the order they happen. A tool runs the
// registrar inside one to learn what that run did, with nothing beside the registrar to say it.
#pragma once

#include "platform/host/host_registry.h"

#include <vector>

class RegistryRecording {
public:
    RegistryRecording();  // one recording at a time
    RegistryRecording(const RegistryRecording&) = delete;
    RegistryRecording& operator=(const RegistryRecording&) = delete;
    ~RegistryRecording();

    // Stops recording; what was recorded stays.
    void Stop();
    // Every event, the named keys included.
    const std::vector<RegistryChangeEvent>& Events() const { return events; }
    // The changes alone: creations, writes and removals.
    std::vector<RegistryChangeEvent> Changes() const;

private:
    std::vector<RegistryChangeEvent> events;
    bool recording = true;
};
