#pragma once
// The label files of a dataset (SealDataset.h) as they grow: each image's lines appended once
// its image and strips are in place, in index order, so that a run stopped at any moment
// leaves labels naming exactly the images that are complete; a run taken up again where it
// stopped; shards joined into the whole; the COCO file and the dictionary made from what the
// label files hold.
//
// Every label line names its image by index ("images/0000123.jpg", "rec/0000123_01.jpg"), and
// the files hold an image's lines together, in increasing index.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dataset {

// The names of a run's label files: det.txt, rec.txt, chars.jsonl, coco.jsonl (a line an
// image: its COCO image entry and its annotations), coco.json, dict.txt; a shard's are
// det.shard-I-of-K.txt and so on.
struct LabelNames {
    std::string det, rec, chars, cocoLines, coco, dict;
};
LabelNames LabelNamesFor(int shard, int shards);

// One image's lines in each label file, each ending in a newline (rec may hold none).
struct ImageLabels {
    long long index = 0;
    std::string det, rec, chars, cocoLine;
};

// The image index a label line names: the number after its first "images/" or "rec/"; -1 for
// a line that names none.
long long IndexOfLine(const std::string& line);

// Appends to a run's four growing label files in folder: an image's lines go to rec, chars
// and coco.jsonl first and to det last, so det names only images whose other lines are there.
class LabelAppender {
  public:
    LabelAppender() = default;
    ~LabelAppender();
    LabelAppender(const LabelAppender&) = delete;
    LabelAppender& operator=(const LabelAppender&) = delete;
    // fresh: the files are emptied first; otherwise appended to.
    std::optional<std::string> Open(const std::string& folder, const LabelNames& names, bool fresh);
    // Writes and flushes; the reason when a file could not take them.
    std::optional<std::string> Append(const std::vector<ImageLabels>& images);

  private:
    int m_fds[4] = {-1, -1, -1, -1}; // rec, chars, coco.jsonl, det
};

// Where an interrupted run of shard I of K stands: the label files cut back to the images that
// are complete (labelled in every file, their image and strips in place) and the position in
// the shard to go on from. Files that do not exist count as empty.
struct Recovered {
    long long next = 0;     // the shard's next image, counting from 0
    long long complete = 0; // images labelled
};
std::optional<std::string> RecoverLabels(const std::string& folder, const LabelNames& names,
                                         int shard, int shards, Recovered* recovered);

// Removes temporary files that a run ended by SIGKILL or a crash left in folder, images/ and
// rec/: every one named with `prefix` (this shard's own, AtomicBatch::TemporaryPrefix), and any
// other ".sealmaker-…" untouched for ten minutes, so that another shard at work in the same
// folder keeps its own. Returns how many were removed.
int ClearStaleTemporaries(const std::string& folder, const std::string& prefix);

// coco.json from coco.jsonl, streamed: a run of any size is never held in memory.
std::optional<std::string> WriteCocoJson(const std::string& folder, const LabelNames& names,
                                         const std::string& infoJson);
// dict.txt: every character of the readable lines' texts (rec), once, in code point order,
// a character a line, as PaddleOCR's character dictionaries are.
std::optional<std::string> WriteDictionary(const std::string& folder, const LabelNames& names);

// Joins the shards' label files in folder (det.shard-I-of-K.txt, …) into the whole's, line for
// line as one run makes them, then its coco.json and dict.txt. 0 when written, 1 when a file
// could not be, 2 when the shards are not all there and complete.
int MergeDataset(const std::string& folder, std::ostream& err);

// Bytes free for an unprivileged writer on the file system that holds folder; -1 unknown.
long long FreeBytes(const std::string& folder);

} // namespace dataset
