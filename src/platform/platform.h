#pragma once

#include "platform/authenticator.h"
#include "platform/dialogs.h"
#include "platform/facts.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace tessaroll {

// The seams an operation may need, handed down from start-up (or a test fixture).
struct Platform {
    Messages& messages;
    FileDialogs& dialogs;
    Services& services;
    const Facts& facts;
    Authenticator& auth;
    Settings& settings;
};

} // namespace tessaroll
