/*
 * Checks the X11 translation layer as a set of independent tests. Virtual key codes map to X key
 * codes and back one to one, and the shortcut rules refuse exactly the keys that have no grabbable
 * X counterpart. ModifierMasks converts between event flags and X state through the Alt, Super and
 * NumLock bits it is given, and grabMasks lists every lock-bit variant of a grab. PressedKeys
 * tells fresh presses from repeats. No test shares state with another.
 */
#include "control/ShortcutRules.h"
#include "control/VirtualKey.h"
#include "platform/x11/PressedKeys.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Modifiers.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

using namespace parlino;
using namespace parlino::x11;

namespace {

// X modifier bits, spelled out to keep Xlib's macros out of this file.
constexpr unsigned kShiftMask = 0x01;
constexpr unsigned kLockMask = 0x02;
constexpr unsigned kControlMask = 0x04;
// Which ModN bit carries Alt, Super or NumLock is not fixed here: the tests assign these bits to
// ModifierMasks fields themselves.
constexpr unsigned kMod1Mask = 0x08;
constexpr unsigned kMod2Mask = 0x10;
constexpr unsigned kMod3Mask = 0x20;
constexpr unsigned kMod4Mask = 0x40;

// Only codes below 0x80 are walked; a code with no X counterpart is skipped and does not count
// toward `translated`.
TEST(X11KeyCodes, EveryTranslatedVirtualKeyTranslatesBack) {
    int translated = 0;
    std::set<unsigned> xKeyCodes;
    for (std::uint16_t keyCode = 0; keyCode < 0x80; ++keyCode) {
        const auto xKeyCode = xKeyCodeForVirtualKey(keyCode);
        if (!xKeyCode)
            continue;
        ++translated;
        xKeyCodes.insert(*xKeyCode);
        EXPECT_EQ(virtualKeyForXKeyCode(*xKeyCode), keyCode) << keyCode;
    }
    // The set has as many members as there were translations only when no two virtual keys share
    // one X key code.
    EXPECT_EQ(xKeyCodes.size(), static_cast<std::size_t>(translated));
    EXPECT_EQ(xKeyCodeForVirtualKey(VirtualKey::Function), std::nullopt);
    // X key code 0 must map to no virtual key.
    EXPECT_EQ(virtualKeyForXKeyCode(0), std::nullopt);
}

// The shortcut rules name the keys that cannot be grabbed without knowing this mapping: every
// other key must have an X counterpart, and every key they accept must be watchable or grabbable.
TEST(X11KeyCodes, ShortcutRulesRefuseExactlyTheKeysWithoutAGrabbableCounterpart) {
    // The walk runs up to 0xFF, past the codes the first test checks, so a code with no X
    // counterpart must be refused as unusable too.
    for (int keyCode = 0; keyCode < 0x100; ++keyCode) {
        // Only a refusal whose text says the key is unusable counts, so a refusal for another
        // reason reads as accepted.
        const auto refusal = shortcutRefusal(keyCode, EventFlag::Control | EventFlag::Option);
        const bool refusedAsUnusable =
            refusal && refusal->contains(QLatin1String("cannot be used as a shortcut"));
        const bool grabbable = xKeyCodeForVirtualKey(std::uint16_t(keyCode)).has_value() &&
                               keyCode != VirtualKey::CapsLock;
        EXPECT_EQ(refusedAsUnusable, !grabbable) << keyCode;
    }
}

TEST(X11KeyCodes, KeypadKeysCarryTheNumericPadFlagOthersDoNot) {
    EXPECT_TRUE(isKeypadVirtualKey(VirtualKey::ANSI_KeypadEnter));
    EXPECT_TRUE(isKeypadVirtualKey(VirtualKey::ANSI_Keypad0));
    EXPECT_TRUE(isKeypadVirtualKey(VirtualKey::ANSI_Keypad9));
    EXPECT_FALSE(isKeypadVirtualKey(VirtualKey::F20));
    EXPECT_FALSE(isKeypadVirtualKey(VirtualKey::Return));
}

// Alt on Mod3 rather than Mod1 shows that the translation uses the bits stored in the fields.
TEST(ModifierMasks, TranslateWithTheServersAltAndSuperBits) {
    ModifierMasks masks;
    masks.alt = kMod3Mask;
    masks.super = kMod4Mask;
    masks.numLock = kMod2Mask;
    // SecondaryFn has no X bit and drops out of the result.
    EXPECT_EQ(masks.xModifiersForFlags(EventFlag::Option | EventFlag::Command | EventFlag::Shift |
                                       EventFlag::Control | EventFlag::SecondaryFn),
              kMod3Mask | kMod4Mask | kShiftMask | kControlMask);
    // Mod1 is not Alt here and Mod2 is NumLock, so neither yields a flag; only Mod3 (Option) and
    // Lock (AlphaShift) remain.
    EXPECT_EQ(masks.flagsForXState(kMod3Mask | kLockMask | kMod2Mask | kMod1Mask),
              EventFlag::Option | EventFlag::AlphaShift);
    // The lock masks are Lock plus whatever bit NumLock was given.
    EXPECT_EQ(masks.lockMasks(), kLockMask | kMod2Mask);
}

TEST(GrabMasks, ExactCombinationInEveryLockVariantIsRequired) {
    // With `false`, the grab is Mod1 under each of the 2^2 combinations of the two lock bits: four
    // masks, all required.
    const auto masks = grabMasks(kMod1Mask, kLockMask | kMod2Mask, false);
    std::set<unsigned> modifiers;
    for (const auto& mask : masks) {
        EXPECT_TRUE(mask.required);
        modifiers.insert(mask.modifiers);
    }
    EXPECT_EQ(modifiers,
              (std::set<unsigned>{kMod1Mask, kMod1Mask | kLockMask, kMod1Mask | kMod2Mask,
                                  kMod1Mask | kLockMask | kMod2Mask}));
}

TEST(GrabMasks, FurtherModifiersAddEverySupersetAsOptional) {
    // With `true`, every superset of Mod1 is listed: 8 modifier bits less Mod1 leaves 7 free bits,
    // 2^7 = 128 masks.
    const auto masks = grabMasks(kMod1Mask, kLockMask | kMod2Mask, true);
    std::set<unsigned> modifiers;
    for (const auto& mask : masks) {
        EXPECT_EQ(mask.modifiers & kMod1Mask, kMod1Mask);
        const bool onlyLocksAdded = (mask.modifiers & ~(kMod1Mask | kLockMask | kMod2Mask)) == 0;
        EXPECT_EQ(mask.required, onlyLocksAdded) << mask.modifiers;
        modifiers.insert(mask.modifiers);
    }
    EXPECT_EQ(modifiers.size(), 128u); // the seven other bits, each held or not
    EXPECT_EQ(masks.size(), 128u);
    // The required ones are the four that add only lock bits, the same four as in the exact case.
    EXPECT_EQ(std::count_if(masks.begin(), masks.end(), [](auto& m) { return m.required; }), 4);
}

// `history` replays presses and releases on a fresh PressedKeys; `pressMs` is the time of the
// press being asked about.
struct RepeatCase {
    const char* name;
    void (*history)(PressedKeys&);
    unsigned long pressMs;
    bool expected;
};

class PressedKeysRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(PressedKeysRepeat, TellsFreshPressesFromRepeats) {
    PressedKeys keys;
    GetParam().history(keys);
    // Every case asks about key 65.
    EXPECT_EQ(keys.isRepeat(65, GetParam().pressMs), GetParam().expected);
}

// The last argument turns each case's name into its test name. In ServerRepeatHasNoRawPress, a
// press asked about at 760 ms, with only the raw press at 100 ms and the key still held, must
// count as a repeat.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressedKeysRepeat,
    ::testing::Values(
        RepeatCase{"FreshPress", [](PressedKeys& k) { k.press(65, 100); }, 100, false},
        RepeatCase{"SecondRawPressOfAHeldKey",
                   [](PressedKeys& k) {
                       k.press(65, 100);
                       // A second raw press of a key that was never released is a repeat, even at
                       // the same time.
                       k.press(65, 100);
                   },
                   100, true},
        RepeatCase{"ServerRepeatHasNoRawPress", [](PressedKeys& k) { k.press(65, 100); }, 760,
                   true},
        RepeatCase{"PressAfterRelease",
                   [](PressedKeys& k) {
                       k.press(65, 100);
                       // The release between the two presses makes the press at 130 ms a fresh
                       // one.
                       k.release(65);
                       k.press(65, 130);
                   },
                   130, false},
        RepeatCase{"ReleasedMeanwhile",
                   [](PressedKeys& k) {
                       k.press(65, 100);
                       // Once the key is released, asking about a press at the time of the earlier
                       // one gives no repeat.
                       k.release(65);
                   },
                   100, false},
        RepeatCase{"OtherKeyHeld", [](PressedKeys& k) { k.press(64, 100); }, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
