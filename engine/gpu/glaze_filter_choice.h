#pragma once
// Which implementation runs the filter chain. A software GL driver draws every full-frame pass on
// the CPU at many times the cost of a tuned CPU loop, so where the renderer is one, the chain runs
// on the CPU instead (and no GL context is made at all). The "engine.filters" setting forces
// either: "auto" (the default), "gpu" or "cpu".

#include <string>

enum class GlazeFilterChain { Gpu, Cpu };

// Whether a GL_RENDERER string names a software rasteriser.
bool glazeRendererIsSoftware(const std::string& renderer);

// The chain for a setting and a renderer (empty: no usable GL, which also means the CPU chain).
// An unknown setting is taken as "auto".
GlazeFilterChain glazeChooseFilterChain(const std::string& setting, const std::string& renderer);

// The chain of this process: the setting read each time, the renderer probed once (only when the
// setting leaves the choice to it) with a context of its own that is destroyed at once. The
// choice is logged the first time.
GlazeFilterChain glazeFilterChain();

const char* glazeFilterChainName(GlazeFilterChain chain);
