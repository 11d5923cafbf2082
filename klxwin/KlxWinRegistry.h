// A registry: a singly linked list of descriptors of one type, in registration order, hung from
// a static head record of which only Next is used. The first match wins; nothing is removed
// before program end, so pointers returned by registration stay valid for the program's life.
#pragma once

#include <cstdint>

#include "klxwin/KlxWinTypes.h"

template <class D>
class TRegistry {
  public:
    static D& Head() { return Instance().Record; }

    // Links d behind the last descriptor and takes ownership.
    static D* Append(D* d) {
        D* last = &Head();
        while (last->Next) last = last->Next;
        last->Next = d;
        return d;
    }

    static D* Find(TKluid kluid, std::uint8_t index, std::uint32_t subindex) {
        for (D* d = Head().Next; d; d = d->Next)
            if (d->Matches(kluid, index, subindex)) return d;
        return nullptr;
    }

    // Frees every descriptor. Runs at program end; tests use it to start from an empty registry.
    static void Dispose() {
        D* d = Head().Next;
        Head().Next = nullptr;
        while (d) {
            D* next = d->Next;
            delete d;
            d = next;
        }
    }

  private:
    struct THead {
        D Record;
        ~THead() { Dispose(); }
    };
    static THead& Instance() {
        static THead head;
        return head;
    }
};
