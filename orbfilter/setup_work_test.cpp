/*
 * Table-driven tests for setup_work. They cover one-page cover trimming over pairs of code and
 * page count, and the pending bits and removal flags planSetupWork derives when a single setting
 * changes from its default. They also walk the cut-to-zero rule of the colour check field by field
 * through member pointers. Each case starts from a fresh JobSettings, so only its own change
 * differs from the defaults.
 */
#include "setup_work.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

TEST(SetupWorkTest, OnePageCoverRule) {
    struct Case {
        int code;
        int pageCount;
        int expected;
    };
    // Codes with page counts 2 and 0 stay as given, and 48 passes unchanged because none of the
    // rule's bit pairs is set in it.
    const Case cases[] = {
        {15, 1, 3}, {5, 1, 1}, {6, 1, 2},   {9, 1, 1},   {3, 1, 1},   {12, 1, 8},
        {2, 1, 2},  {4, 1, 4}, {48, 1, 48}, {15, 2, 15}, {15, 0, 15},
    };
    for (const Case& c : cases) {
        JobSettings settings;
        // The rule returns early without a ticket, so each case needs one to reach the bit tests.
        settings.jobTicket = std::make_unique<JobTicket>();
        settings.jobTicket->pageCount = c.pageCount;
        settings.covermodeCode = c.code;
        applyOnePageCoverRule(settings);
        EXPECT_EQ(settings.covermodeCode, c.expected) << c.code << " " << c.pageCount;
    }
}

TEST(SetupWorkTest, PendingWorkAndRemovals) {
    struct Case {
        const char* name;
        std::function<void(JobSettings&)> configure;
        unsigned pending;
        bool cover, insert, interleave;
    };
    const unsigned always = kWorkMediaType | kWorkDuplex;
    // The "nothing" case shows the defaults: only media type and duplex are armed, and all three
    // blocks are removed.
    const Case cases[] = {
        {"nothing", nullptr, always, true, true, true},
        {"access code", [](JobSettings& s) { s.jobTicket->accessCodeFlag = 1; },
         always | kWorkCollateHold, true, true, true},
        {"rotation 7", [](JobSettings& s) { s.jobTicket->rotation = 7; }, always | kWorkCollateHold,
         true, true, true},
        {"rotation 6", [](JobSettings& s) { s.jobTicket->rotation = 6; }, always, true, true, true},
        {"account", [](JobSettings& s) { s.jobTicket->accountIdFlag = 1; },
         always | kWorkManagementNumber, true, true, true},
        {"covers", [](JobSettings& s) { s.covermodeCode = -1; }, always | kWorkCovers, false, true,
         true},
        {"interleave", [](JobSettings& s) { s.transparencyinterleavingCode = 2; },
         always | kWorkInterleaveMedia, true, true, false},
        {"inserts", [](JobSettings& s) { s.pageinsertCode = 0; }, always | kWorkInsertMedia, true,
         false, true},
        {"input slot", [](JobSettings& s) { std::strcpy(s.inputSlot, "PF1"); },
         always | kWorkInputSlot, true, true, true},
        {"watermark text", [](JobSettings& s) { std::strcpy(s.watermarkCustomText, "W"); },
         always | kWorkWatermarkText, true, true, true},
        {"mono brightness", [](JobSettings& s) { s.brightnessMonoValue = -1; },
         always | kWorkColour, true, true, true},
        {"mono contrast", [](JobSettings& s) { s.contrastMonoValue = 1; }, always | kWorkColour,
         true, true, true},
        {"colour values of the mono set", [](JobSettings& s) { s.brightnessValue = 5.0f; }, always,
         true, true, true},
        {"colour brightness under one",
         [](JobSettings& s) {
             // Every colour value here is under one in magnitude and cuts to 0, and the mono
             // brightness of 4 is ignored once colorMode is not 0, so no colour bit is expected.
             s.colorMode = 1;
             s.brightnessValue = 0.9f;
             s.contrastValue = -0.9f;
             s.saturationValue = 0.5f;
             s.cyanRed = 0.5f;
             s.magentaGreen = -0.5f;
             s.yellowBlue = 0.99f;
             s.brightnessMonoValue = 4;
         },
         always, true, true, true},
    };
    for (const Case& c : cases) {
        // Names the failing case, since the expectations below are shared by all rows.
        SCOPED_TRACE(c.name);
        JobSettings settings;
        // The configure lambdas write through jobTicket, so a ticket must exist before they run.
        settings.jobTicket = std::make_unique<JobTicket>();
        if (c.configure) {
            c.configure(settings);
        }
        SetupWork work = planSetupWork(settings);
        EXPECT_EQ(work.pending, c.pending);
        EXPECT_EQ(work.removeCoverBlock, c.cover);
        EXPECT_EQ(work.removeInsertBlock, c.insert);
        EXPECT_EQ(work.removeInterleaveBlock, c.interleave);
    }
}

TEST(SetupWorkTest, ColourBitOfTheColourSet) {
    // Member pointers let one loop apply the same 0.99 and -1.0 checks to each colour field.
    float JobSettings::*floats[] = {&JobSettings::brightnessValue, &JobSettings::contrastValue,
                                    &JobSettings::saturationValue, &JobSettings::cyanRed,
                                    &JobSettings::magentaGreen,    &JobSettings::yellowBlue};
    for (float JobSettings::*field : floats) {
        // No ticket is set, because the colour check reads only the settings' own fields.
        JobSettings settings;
        settings.colorMode = 1;
        settings.*field = 0.99f;
        EXPECT_FALSE(colourAdjustmentRequested(settings));
        settings.*field = -1.0f;
        EXPECT_TRUE(colourAdjustmentRequested(settings));
    }
    float JobSettings::*hues[] = {&JobSettings::hueRed,   &JobSettings::hueYellow,
                                  &JobSettings::hueGreen, &JobSettings::hueCyan,
                                  &JobSettings::hueBlue,  &JobSettings::hueMagenta};
    for (float JobSettings::*field : hues) {
        JobSettings settings;
        settings.colorMode = 1;
        // 0.01 would cut to 0, yet a hue counts as soon as it is not exactly 0.
        settings.*field = 0.01f;
        EXPECT_TRUE(colourAdjustmentRequested(settings));
    }
    JobSettings master;
    master.colorMode = 1;
    // hueMaster is compared to 0 directly, so -2 requests an adjustment.
    master.hueMaster = -2;
    EXPECT_TRUE(colourAdjustmentRequested(master));
}

}  // namespace
