#pragma once
// A dialog's message map: control notices bound to handlers, looked up in table order.

#include "render/surface/Gdi.h"

#include <span>

template <class T> struct MessageMapEntry {
    UINT code;
    int id;
    void (T::*handler)();
};

// Runs the first entry that matches; false when none does.
template <class T>
bool DispatchMessageMap(T* self, std::span<const MessageMapEntry<T>> map, UINT code, int id) {
    for (const MessageMapEntry<T>& entry : map) {
        if (entry.code == code && entry.id == id) {
            (self->*entry.handler)();
            return true;
        }
    }
    return false;
}
