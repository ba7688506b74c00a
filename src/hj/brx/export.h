// HJ_EXPORT marks the classes and functions that the runtime's module
// exports; everything else stays hidden (the build hides symbols by
// default). In the foundation so that every subsystem, tarvel and belmix
// code alike, can mark its external interfaces without reaching another.
#pragma once

#ifndef HJ_EXPORT
#define HJ_EXPORT __attribute__((visibility("default")))
#endif
