#pragma once
// The macro templates of Harnock.dll, resources of type "Script" beside the test program.
#include <string>

// The resource's bytes as they are; empty when it is missing.
std::string templateResource(int id);
// The text as the script page loads it: the resource's text and a line feed.
std::wstring scriptTemplate(int id);
