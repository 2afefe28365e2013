/*
 * Hooks an observer into the host registry that appends what it is told to the recording's own
 * list.
 */
#include "platform/host/registry_recording.h"

RegistryRecording::RegistryRecording(bool namedKeys)
{
    ObserveHostRegistry([this](const RegistryChangeEvent& event) { events.push_back(event); },
                        namedKeys);
}

RegistryRecording::~RegistryRecording()
{
    Stop();
}

void RegistryRecording::Stop()
{
    // Unhooks once, so a destructor running after an early Stop leaves a later recording's
    // observer in place.
    if (recording)
        ObserveHostRegistry(nullptr);
    recording = false;
}
