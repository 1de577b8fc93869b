/*
 * Translates between X modifier bits and CoreGraphics event flags, finds which Mod1 to Mod5 bits
 * the server's modifier map gives to Alt, Super, Num Lock and Scroll Lock, and lists the modifier
 * states a key grab must cover. readModifierMasks fills a ModifierMasks whose alt and super fields
 * xModifiersForFlags and flagsForXState then use, and grabMasks takes the lockMasks() of such a
 * result.
 */
#include "platform/x11/X11Modifiers.h"

#include "control/VirtualKey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace parlino::x11 {
namespace {

// The eight core modifier bits; every mask grabMasks builds stays within them.
constexpr unsigned kAllModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

} // namespace

unsigned ModifierMasks::lockMasks() const {
    return LockMask | numLock | scrollLock;
}

unsigned ModifierMasks::xModifiersForFlags(std::uint64_t flags) const {
    unsigned modifiers = 0;
    if (flags & EventFlag::Shift)
        modifiers |= ShiftMask;
    if (flags & EventFlag::AlphaShift)
        modifiers |= LockMask;
    if (flags & EventFlag::Control)
        modifiers |= ControlMask;
    if (flags & EventFlag::Option)
        modifiers |= alt;
    if (flags & EventFlag::Command)
        modifiers |= super;
    return modifiers;
}

std::uint64_t ModifierMasks::flagsForXState(unsigned state) const {
    std::uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= EventFlag::Shift;
    if (state & LockMask)
        flags |= EventFlag::AlphaShift;
    if (state & ControlMask)
        flags |= EventFlag::Control;
    if (state & alt)
        flags |= EventFlag::Option;
    if (state & super)
        flags |= EventFlag::Command;
    return flags;
}

ModifierMasks readModifierMasks(Display* display) {
    ModifierMasks masks;
    unsigned foundAlt = 0;
    unsigned foundSuper = 0;
    // A null map leaves the defaults: Mod1 for Alt, Mod4 for Super and no lock bits.
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return masks;
    // Mod1 to Mod5 are the assignable modifiers (indices 3 to 7).
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        const unsigned bit = 1u << modifier;
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map holds max_keypermod key codes per modifier in modifier index order, with
            // zero in empty slots.
            const KeyCode keyCode = map->modifiermap[modifier * map->max_keypermod + i];
            if (keyCode == 0)
                continue;
            // Only the keysym of group 0, level 0 decides the key's role.
            switch (XkbKeycodeToKeysym(display, keyCode, 0, 0)) {
            case XK_Num_Lock:
                masks.numLock |= bit;
                break;
            case XK_Scroll_Lock:
                masks.scrollLock |= bit;
                break;
            case XK_Alt_L:
            case XK_Alt_R:
                foundAlt |= bit;
                break;
            case XK_Super_L:
            case XK_Super_R:
                foundSuper |= bit;
                break;
            default:
                break;
            }
        }
    }
    XFreeModifiermap(map);
    // One bit each, the lowest, should a layout spread a key over several modifiers.
    if (foundAlt)
        masks.alt = foundAlt & -foundAlt;
    if (foundSuper)
        masks.super = foundSuper & -foundSuper;
    return masks;
}

std::vector<GrabMask> grabMasks(unsigned required, unsigned lockMasks, bool anyFurtherModifiers) {
    // Lock bits that `required` already holds are not varied.
    const unsigned locks = lockMasks & ~required & kAllModifiers;
    const unsigned free = anyFurtherModifiers ? (kAllModifiers & ~required) : locks;
    std::vector<GrabMask> masks;
    // Every subset of the free bits, the empty one included.
    for (unsigned extra = free;; extra = (extra - 1) & free) {
        // A mask counts as required when all its extra bits are lock bits; with
        // anyFurtherModifiers and required Control, the 7 other bits give 128 masks.
        masks.push_back({required | extra, (extra & ~locks) == 0});
        if (extra == 0)
            break;
    }
    return masks;
}

} // namespace parlino::x11
