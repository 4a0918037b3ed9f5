// The objects of a document's model that the driver walks: configurations and flat patterns.
#pragma once

#include <string>
#include <vector>

#include "KrdxCom.h"

namespace krdx {

// Carries only a name fixed at construction; it has no link back to the document.
class KrdxConfiguration : public SingleDispatch<IKrdxConfiguration> {
public:
    explicit KrdxConfiguration(std::wstring name) : m_name(std::move(name)) {}
    STDMETHOD(ConfigurationName)(BSTR *name) override { return ReturnText(m_name, name); }

private:
    std::wstring m_name;
};

// Knows the active configuration by name alone. The name is taken at construction, so a later
// switch in the document does not show in a manager that already exists.
class KrdxConfigurationManager : public SingleDispatch<IKrdxConfigurationManager> {
public:
    explicit KrdxConfigurationManager(std::wstring active) : m_active(std::move(active)) {}
    STDMETHOD(ActiveConfiguration)(IKrdxConfiguration **configuration) override
    {
        // Every call makes a new object, so two results for the same configuration are not the
        // same COM object.
        return ReturnObject(new KrdxConfiguration(m_active), configuration);
    }

private:
    std::wstring m_active;
};

// A flat pattern as its folder lists it, reduced to its name.
class KrdxFeature : public SingleDispatch<IKrdxFeature> {
public:
    explicit KrdxFeature(std::wstring name) : m_name(std::move(name)) {}
    STDMETHOD(FeatureName)(BSTR *name) override { return ReturnText(m_name, name); }

private:
    std::wstring m_name;
};

// Owns a copy of the names and so stays usable after the feature manager is gone.
class KrdxFlatPatternFolder : public SingleDispatch<IKrdxFlatPatternFolder> {
public:
    explicit KrdxFlatPatternFolder(std::vector<std::wstring> names) : m_names(std::move(names)) {}
    STDMETHOD(FolderFeatures)(VARIANT *features) override;

private:
    std::vector<std::wstring> m_names;
};

// Holds the flat pattern names from which each requested folder is built; an empty list means no
// folder at all.
class KrdxFeatureManager : public SingleDispatch<IKrdxFeatureManager> {
public:
    explicit KrdxFeatureManager(std::vector<std::wstring> flatPatterns) : m_flatPatterns(std::move(flatPatterns)) {}
    STDMETHOD(FlatPatternFolder)(IKrdxFlatPatternFolder **folder) override;

private:
    std::vector<std::wstring> m_flatPatterns;
};

} // namespace krdx
