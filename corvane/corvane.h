#pragma once

// Everything a C++ user of Corvane needs.
#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "corvane/automation/event_pump.h"
#include "corvane/automation/object.h"
#include "corvane/automation/registry.h"
#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
