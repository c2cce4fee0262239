/*
 * Keeps the one process-wide sink pointer, which is null until SetParamSink is called.
 */
#include "document/param_sink.h"

namespace {
IParamSink* g_sink = nullptr;
}

void SetParamSink(IParamSink* sink) { g_sink = sink; }
IParamSink* GetParamSink() { return g_sink; }
