#pragma once
// sealrender --dataset: labelled seal images for training seal-text detectors and recognisers
// (DatasetScene.h), written into a folder as PaddleOCR reads them.
//
//   DIR/images/NNNNNNN.jpg   one scene each, named by its index in the whole dataset
//   DIR/det.txt              "images/NNNNNNN.jpg<TAB>[{"transcription": …, "points": […]}, …]"
//   DIR/rec/NNNNNNN_LL.jpg   each text line rectified
//   DIR/rec.txt              "rec/NNNNNNN_LL.jpg<TAB>text"
//   DIR/chars.jsonl          a line an image: each character's box, its text and its line
//   DIR/coco.json            COCO instances: each seal's outline (category 1, "seal") and each
//                            line (2, "text_line", its transcription among "attributes")
// A shard I of K writes the images whose index is I modulo K, and its labels as
// det.shard-I-of-K.txt, rec.shard-I-of-K.txt, chars.shard-I-of-K.jsonl and
// coco.shard-I-of-K.json: the shards' labels together are the whole's (COCO's ids come from
// the image's index, so the shards' arrays join without clashes).
// Every file is written whole or not at all, within DIR only.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

struct DatasetOptions {
    long long count = 0;
    std::string outputDir;
    std::uint64_t seed = 0;
    int shard = 0;
    int shards = 1;
    bool augment = true;
    int imageSize = 320;
    std::string imageFormat = "jpg";
};

// Reads one of --dataset's options (name without dashes) into options; the reason when the
// value is not one it takes.
std::optional<std::string> ApplyDatasetOption(DatasetOptions& options, const std::string& name,
                                              const std::string& value);
// Whether name is one of them.
bool IsDatasetOption(const std::string& name);

// Writes the dataset; 0 when every file was written, 1 otherwise (the failures said on err),
// 2 for options it cannot work with (nothing written). progress: a line on err as it goes.
int RunDataset(const DatasetOptions& options, std::ostream& err, bool progress);
