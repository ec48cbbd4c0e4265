#pragma once
// Why a design file could not be opened, in the interface's language: the design files' own
// reasons (RenderJob.h: bad JSON, keys, types, ranges; the dialog's prompts) said in Chinese,
// without the file's name, which the message around them gives once.

#include <QString>
#include <string>

// reason as LoadDesignFile, ApplyJson, Validate or LoadFontFiles give it; path the file's name
// as they were given it. A reason it does not know is returned as it stands, less the name.
QString DesignReasonInChinese(const std::string& reason, const std::string& path);

// A design key's label in the interface ("wear" → "磨损"); empty for a key no design has.
QString KeyLabel(const std::string& key);

// A reason alone, without a key or a file's name ("takes a whole number from 0 to 100" →
// "应为 0 到 100 之间的整数"); empty for a reason it does not know.
QString ReasonInChinese(const std::string& reason);
