#pragma once

#include <nlohmann/json.hpp>

// Raises EServerAnswerError for an answer carrying the server's "error" text: that text is the practitioner's
// message; the method's name goes only to the event log and the refusal's detail.
void RaiseOnServerError(const nlohmann::ordered_json& Answer, const char* Method);
