/*
 * Hands the message to Log::Error, reading ENABLE at each call.
 */
#include "platform/services/LogUtils.h"

#include "platform/services/Log.h"

void LogUtils::e(std::string_view message) {
    if (ENABLE) engine::Log::Error(message);
}
