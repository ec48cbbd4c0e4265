#pragma once
// Seals drawn to a published or customary form: the shape, every length in millimetres
// (MillimetreDesign), the faces and weights of each text, and the texts a form prints itself
// or needs from the user. The numbers are data in SealForms.cpp, one table row a form, each
// marked as the regulation's or as customary practice.

#include "render/seal/MillimetreDesign.h"
#include "render/seal/SealExtras.h"
#include "render/seal/SealSettings.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

struct SealForm {
    const char* name;  // as the form is called: "发票专用章"
    const char* alias; // ASCII: "invoice"
    const char* description;
    SealShape shape;
    MillimetreDesign design;
    bool star;
    const char* face;                           // the seal's face, for texts with none of their own
    TextStyle main, subText1, subText2, bottom; // faces (UTF-8 in the table) and weights
    const char* fixedSubText1; // printed by the form ("发票专用章"); empty: none
    bool joinSubText1;         // a grid form reads the name and sub-text1 as one text
    // The keys of the texts the user must give, and what each holds, for messages and lists.
    std::vector<std::pair<const char*, const char*>> needs;
    std::vector<std::pair<const char*, const char*>> optional;
};

std::span<const SealForm> SealForms();
// The form called name (its Chinese name or its alias); nullptr if there is none.
const SealForm* FindSealForm(std::string_view name);

// Sets a job's seal to the form with empty texts but those the form prints itself: shape, star,
// faces, weights and colour (red). The lengths are the form's MillimetreDesign.
void StartFromForm(const SealForm& form, SealSettings& settings, SealExtras& extras);

} // namespace seal
