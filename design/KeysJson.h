#pragma once
// The key table (DesignKeys.h) as JSON: for the service's /api/v1/keys, from which its page
// builds its form, and as the OpenAPI document's schema of a design.

#include "design/DesignKeys.h"

#include <QJsonArray>
#include <QJsonObject>

namespace design {

// Every key in the table's order, each an object:
//   key, group ("seal", …), legend (the group's Chinese heading), kind (how the value reads:
//   "whole-number", "number", "text", "flag", "choice", "colour", "face", "weight", "file",
//   "name-ending", "form"), field (the page's control: "text", "number", "check", "select",
//   "colour", "face", or absent where the page has none), label, help, help-zh, unit,
//   min and max (whole numbers of a design in pixels), mm-min and mm-max (a design in
//   millimetres), max-length (characters of a text), default (as a design file writes it;
//   absent where there is none), choices ([{value, label}]), formats and shapes (where it
//   applies; absent: everywhere), newer, form-decides.
QJsonArray KeysDocument();

// The key's schema as an OpenAPI 3.0 property: its type, range or choices, default, English
// description, and the Chinese label and help as x-label-zh and x-help-zh. A key with a meaning
// in both units carries its ranges as x-canvas-px and x-mm instead of minimum and maximum.
QJsonObject KeySchema(const DesignKey& key);

// The default as a design file writes it: a number, true or false, or a string; null when the
// key has none.
QJsonValue DefaultOf(const DesignKey& key);

} // namespace design
