#pragma once
// VBoxManage's progress as "import" writes it: "0%...10%...20%..." up to "100%", one number per
// tenth, perhaps followed by an error; first for reading the appliance (quick), then again for
// the import itself (minutes). Fed the bytes as a pipe delivers them, so a number may arrive in
// two pieces and several numbers in one.
#include <string>
#include <string_view>

namespace CorvelUtils {

class TImportProgress {
public:
    // True when the whole's percentage grew with these bytes.
    bool Feed(std::string_view Bytes);
    // The whole, in percent: reading takes the first tenth, the import the rest; -1 before the
    // first number. It never goes back.
    int Percent() const { return Whole; }

private:
    void Seen(int Value);
    std::string Digits; // of a number whose "%" has not arrived yet
    int Phase = 0;      // 1 while reading, 2 once the import's own count has begun
    int InPhase = -1;
    int Whole = -1;
};

} // namespace CorvelUtils
