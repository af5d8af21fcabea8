#pragma once
// `vellmora-pattern project`: the projector's frame (or its calibration check
// pattern) written as a PNG, from the same composition as the projector window.

#include <QStringList>

// `list` starts with "project". Prints its own messages; returns the exit code
// (0 done, 2 bad arguments, 1 unreadable input or unwritable output).
int runProjectCommand(const QStringList& list);

extern const char* const kProjectUsage;
