/*
 * Decides what the setup stage starts with for a job. planSetupWork turns ticket flags and setting
 * fields into handler bits and three block-removal flags, and it calls colourAdjustmentRequested
 * for the colour bit. applyOnePageCoverRule separately trims the covermodeCode of a one-page job
 * in place.
 */
#include "setup_work.h"

#include "text_helpers.h"

namespace {

bool isSet(int bits, int bit) {
    return (bits & bit) != 0;
}

bool nonZeroWhenCut(float value) {
    return clampToInt(static_cast<double>(value)) != 0;
}

}  // namespace

void applyOnePageCoverRule(JobSettings& settings) {
    if (settings.jobTicket == nullptr || settings.jobTicket->pageCount != 1) {
        return;
    }
    int& code = settings.covermodeCode;
    // Any front bit together with any back bit drops the back bits, so 15 becomes 3 and 5 becomes
    // 1.
    if (isSet(code, kFrontPageBits) && isSet(code, kBackPageBits)) {
        code &= ~kBackPageBits;
    } else if (isSet(code, kFrontPage2) && isSet(code, kFrontPage1)) {
        code &= ~kFrontPage2;
    } else if (isSet(code, kBackPage2) && isSet(code, kBackPage1)) {
        code &= ~kBackPage1;
    }
}

bool colourAdjustmentRequested(const JobSettings& s) {
    if (s.colorMode == 0) {
        return s.brightnessMonoValue != 0 || s.contrastMonoValue != 0;
    }
    // With 0.99 in every value listed here the result is still false, yet a hue of 0.01 alone
    // makes it true.
    return nonZeroWhenCut(s.brightnessValue) || nonZeroWhenCut(s.contrastValue) ||
           nonZeroWhenCut(s.saturationValue) || nonZeroWhenCut(s.cyanRed) ||
           nonZeroWhenCut(s.magentaGreen) || nonZeroWhenCut(s.yellowBlue) || s.hueMaster != 0 ||
           s.hueRed != 0.0f || s.hueYellow != 0.0f || s.hueGreen != 0.0f || s.hueCyan != 0.0f ||
           s.hueBlue != 0.0f || s.hueMagenta != 0.0f;
}

SetupWork planSetupWork(const JobSettings& settings) {
    // A missing ticket reads as a default-constructed one, so the ticket tests below fall back to
    // its defaults.
    const JobTicket empty;
    const JobTicket& ticket = settings.jobTicket != nullptr ? *settings.jobTicket : empty;
    SetupWork work;
    auto armIf = [&work](bool condition, unsigned bit) {
        if (condition) {
            work.pending |= bit;
        }
    };
    armIf(ticket.accessCodeFlag == 1 || ticket.rotation == kRotationCollateHold, kWorkCollateHold);
    armIf(ticket.accountIdFlag == 1, kWorkManagementNumber);
    armIf(settings.covermodeCode != 0, kWorkCovers);
    armIf(true, kWorkMediaType);
    armIf(true, kWorkDuplex);
    armIf(settings.transparencyinterleavingCode != 0, kWorkInterleaveMedia);
    // Zero arms the handler; only a negative code means no inserts.
    armIf(settings.pageinsertCode >= 0, kWorkInsertMedia);
    armIf(settings.inputSlot[0] != '\0', kWorkInputSlot);
    armIf(settings.watermarkCustomText[0] != '\0', kWorkWatermarkText);
    armIf(colourAdjustmentRequested(settings), kWorkColour);
    // Each removal is the opposite of its arming test, so a cover, insert or interleave block is
    // either handled or removed, never both.
    work.removeCoverBlock = settings.covermodeCode == 0;
    work.removeInsertBlock = settings.pageinsertCode < 0;
    work.removeInterleaveBlock = settings.transparencyinterleavingCode == 0;
    return work;
}
