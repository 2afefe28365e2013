#include "platform/host/registry_recording.h"

RegistryRecording::RegistryRecording()
{
    ObserveHostRegistry([this](const RegistryChangeEvent& event) { events.push_back(event); },
                        true);
}

RegistryRecording::~RegistryRecording()
{
    Stop();
}

void RegistryRecording::Stop()
{
    if (recording)
        ObserveHostRegistry(nullptr);
    recording = false;
}

std::vector<RegistryChangeEvent> RegistryRecording::Changes() const
{
    std::vector<RegistryChangeEvent> changes;
    for (const RegistryChangeEvent& event : events) {
        if (event.change != RegistryChange::KeyNamed)
            changes.push_back(event);
    }
    return changes;
}
