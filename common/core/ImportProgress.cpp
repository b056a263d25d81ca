/*
 * Turns progress text into one percentage: Feed collects digits until a "%" completes a number,
 * and Seen maps that number onto the whole.
 */
#include "ImportProgress.h"

#include <algorithm>

namespace CorvelUtils {

void TImportProgress::Seen(int Value)
{
    // A count that starts again is the next phase.
    if (Phase == 0)
        Phase = 1;
    else if (Phase == 1 && Value < InPhase)
        Phase = 2;
    InPhase = Value;
    // Reading's 100 gives 10; the import's 50 gives 10 + 450 / 10 = 55 and its 100 gives 100.
    const int Now = Phase == 1 ? InPhase / 10 : 10 + InPhase * 9 / 10;
    Whole = std::max(Whole, Now);
}

bool TImportProgress::Feed(std::string_view Bytes)
{
    const int Before = Whole;
    for (const char C : Bytes) {
        if (C >= '0' && C <= '9') {
            // If just the first three digits were kept, "1000%" would pass as 100; 999 is above
            // the range and is dropped below.
            if (Digits.size() < 3)
                Digits += C;
            else
                Digits = "999"; // too long to be a percentage
            continue;
        }
        if (C == '%' && !Digits.empty()) {
            const int Value = std::stoi(Digits);
            if (Value <= 100)
                Seen(Value);
        }
        Digits.clear();
    }
    return Whole > Before;
}

} // namespace CorvelUtils
