// The per-thread maps from a Win32 handle to the MFC object that wraps it. A handle that no
// object owns gets a temporary wrapper: FromHandle returns it, AfxUnlockTempMaps deletes it (the
// handle itself stays), as MFC frees its temporary objects when the thread goes idle.
#pragma once

#include <map>
#include <memory>

void AfxUnlockTempMaps();

namespace afx_details {

// Registers a cleanup of one temporary map with AfxUnlockTempMaps.
void RegisterTempMap(void (*deleteTemporaries)());

template <class T, class H, class Base, H Base::*Handle>
class CTempHandleMap
{
public:
    static T *FromHandle(H h)
    {
        if (!h)
            return nullptr;
        auto &map = Map();
        auto found = map.find(h);
        if (found != map.end())
            return found->second.get();
        static thread_local bool registered = (RegisterTempMap(&DeleteTemporaries), true);
        (void)registered;
        T *object = new T;
        static_cast<Base *>(object)->*Handle = h;
        map.emplace(h, Owned(object));
        return object;
    }

    static void DeleteTemporaries() { Map().clear(); }

private:
    // A temporary wrapper lets go of its handle before it is deleted.
    struct Release
    {
        void operator()(T *object) const
        {
            static_cast<Base *>(object)->*Handle = nullptr;
            delete object;
        }
    };
    using Owned = std::unique_ptr<T, Release>;

    static std::map<H, Owned> &Map()
    {
        static thread_local std::map<H, Owned> map;
        return map;
    }
};

} // namespace afx_details
