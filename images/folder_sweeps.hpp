// For a run that writes many files into the same folders. Each write first removes the scratch
// files its target's earlier writers left when they were ended (images/scratch_file.hpp), and
// finds them by listing the target's folder: for a folder that gets n files, n listings of up to
// n names. While a SweepEachFolderOnce lives, each folder is listed at its first write only, and
// a later write looks among the scratch files found then. Scratch files nobody holds are thus
// still removed at the next write of their target; those that appear in the folder during the
// run (the writes of another process) are left to a later one.
#pragma once

namespace duoglance {

class SweepEachFolderOnce {
public:
    SweepEachFolderOnce();
    ~SweepEachFolderOnce();
    SweepEachFolderOnce(const SweepEachFolderOnce&) = delete;
    SweepEachFolderOnce& operator=(const SweepEachFolderOnce&) = delete;
};

}  // namespace duoglance
