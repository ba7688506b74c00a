// Marks the classes and functions the runtime's module exports; everything
// else stays hidden (the build hides symbols by default).
#pragma once

#ifndef TARVEL_EXPORT
#define TARVEL_EXPORT __attribute__((visibility("default")))
#endif
