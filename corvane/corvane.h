#pragma once

// Everything a C++ user of Corvane needs. It pulls in no system networking header: the
// transport and the wire helpers stay inside the library.
#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "corvane/automation/event_pump.h"
#include "corvane/automation/object.h"
#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/library/entry_points.h"
#include "corvane/library/object_handle.h"
#include "corvane/library/registry.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/telnet/telnet.h"
#include "corvane/whois/whois.h"
