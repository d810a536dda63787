// The platform log: plain lines on stderr, or into a sink that tests install.
#pragma once

#include <functional>
#include <string_view>

namespace engine::Log {

enum class Level { Info, Warning, Error };

void Info(std::string_view line);
void Warn(std::string_view line);
void Error(std::string_view line);
void Write(Level level, std::string_view line);

// Replaces the destination of every line; an empty function restores stderr.
void SetSink(std::function<void(Level, std::string_view)> sink);

}  // namespace engine::Log
