/*
 * Creates model objects on request: the manager copies its names into a new folder, and the folder
 * makes one new feature per name, in order.
 */
#include "KrdxModelObjects.h"

namespace krdx {

HRESULT KrdxFlatPatternFolder::FolderFeatures(VARIANT *features)
{
    std::vector<IDispatch *> objects;
    for (const auto &name : m_names)
        objects.push_back(new KrdxFeature(name));
    return ReturnObjects(objects, features);
}

// A model without flat patterns gives a null folder together with S_OK, so callers must test the
// pointer as well.
HRESULT KrdxFeatureManager::FlatPatternFolder(IKrdxFlatPatternFolder **folder)
{
    if (folder == nullptr)
        return E_POINTER;
    *folder = m_flatPatterns.empty() ? nullptr : new KrdxFlatPatternFolder(m_flatPatterns);
    return S_OK;
}

} // namespace krdx
