#pragma once

#include <cstdint>
#include <vector>

using Display = struct _XDisplay;

namespace parlino::x11 {

// Which X modifier bits the server's modifier map gives to Alt, Super and the lock keys, and the
// translation between X modifier states and CoreGraphics event flags
// (Option→Alt, Command→Super, Control→Control, Shift→Shift, Caps Lock→Lock; Fn has none).
struct ModifierMasks {
    unsigned alt = 0x08;   // Mod1Mask
    unsigned super = 0x40; // Mod4Mask
    unsigned numLock = 0;  // 0 when no modifier holds Num_Lock
    unsigned scrollLock = 0;

    // Caps, Num and Scroll Lock: bits that a grab must accept whatever their state.
    unsigned lockMasks() const;
    // The X modifiers for CoreGraphics `flags`; flags without an X counterpart are dropped.
    unsigned xModifiersForFlags(std::uint64_t flags) const;
    // The CoreGraphics flags of an X modifier state.
    std::uint64_t flagsForXState(unsigned state) const;
};

// Reads the modifier map of `display`.
ModifierMasks readModifierMasks(Display* display);

struct GrabMask {
    unsigned modifiers;
    bool required; // the combination itself in a lock variant; the others add further modifiers
};

// The X modifier states under which a key held with `required` must reach us: `required` with
// every variant of the lock bits (required), and, when `anyFurtherModifiers`, with every further
// modifier as well (CoreGraphics shortcuts match when at least their modifiers are held).
std::vector<GrabMask> grabMasks(unsigned required, unsigned lockMasks, bool anyFurtherModifiers);

} // namespace parlino::x11
