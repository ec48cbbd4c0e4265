#pragma once
// sealrender --dataset: labelled seal images for training seal-text detectors and recognisers
// (DatasetScene.h), written into a folder as PaddleOCR reads them.
//
//   DIR/images/NNNNNNN.jpg   one scene each, named by its index in the whole dataset
//   DIR/det.txt              "images/NNNNNNN.jpg<TAB>[{"transcription": …, "points": […]}, …]"
//   DIR/rec/NNNNNNN_LL.jpg   each readable text line rectified
//   DIR/rec.txt              "rec/NNNNNNN_LL.jpg<TAB>text"
//   DIR/chars.jsonl          a line an image: each character's box, its text and its line
//   DIR/coco.jsonl           a line an image: its COCO image entry and annotations
//   DIR/coco.json            COCO instances: each seal's outline (category 1, "seal") and each
//                            line (2, "text_line", its transcription among "attributes")
//   DIR/dict.txt             every character the readable lines use, one a line
//   DIR/dataset.json         the run's options, so that it can be taken up again
// The labels grow as images complete, in index order: a run stopped at any moment leaves
// labels naming exactly the complete images, and --resume goes on from there to the same
// bytes an uninterrupted run writes. coco.json and dict.txt are written once all is done.
// A shard I of K writes the images whose index is I modulo K, and its labels as
// det.shard-I-of-K.txt and so on; --dataset-merge joins them into the whole's files.
// Images and strips are written whole or not at all, within DIR only.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace dataset {

struct DatasetOptions {
    long long count = 0;
    std::string outputDir;
    std::uint64_t seed = 0;
    int shard = 0;
    int shards = 1;
    bool augment = true;
    int imageSize = 0; // 0: each image 256 to 1,024 pixels a side, not always square
    std::string imageFormat = "jpg";
    double rotation = 30;
    std::string charset; // a dictionary file; empty: any character
    bool resume = false;
};

// Reads one of --dataset's options (name without dashes) into options; the reason when the
// value is not one it takes. "resume" takes no value.
std::optional<std::string> ApplyDatasetOption(DatasetOptions& options, const std::string& name,
                                              const std::string& value);
// Whether name is one of them.
bool IsDatasetOption(const std::string& name);

// Writes the dataset; 0 when every file was written, 1 otherwise (the failures said on err),
// 2 for options it cannot work with (nothing written). progress: a line on err as it goes.
int RunDataset(const DatasetOptions& options, std::ostream& err, bool progress);

} // namespace dataset
