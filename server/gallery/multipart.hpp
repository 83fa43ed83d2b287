// A multipart/form-data body split into its named fields, as browsers and
// curl send forms with a file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quendrafel::server::gallery {

// The fields by name, or nothing for a body that is not such a form. At
// most `most_fields` fields; a name given twice refuses the form.
std::optional<std::map<std::string, std::string>> formFields(std::string_view content_type, std::string_view body,
                                                             std::size_t most_fields = 16);

}  // namespace quendrafel::server::gallery
