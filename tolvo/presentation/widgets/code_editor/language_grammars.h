#pragma once

#include <QString>

#include "presentation/widgets/code_editor/language_mode.h"

namespace tolvo {

// The grammars of the code editor. Each getter builds its grammar afresh.
LanguageGrammar langLumoScript();  // JavaScript with the lumo object
LanguageGrammar langLumoJson();    // JSON with variable references
LanguageGrammar langLumoXml();     // HTML and XML with variable references
LanguageGrammar langGraphQL();
LanguageGrammar plainTextGrammar();

// The grammar for a language display name, matched lower-cased: "json", "javascript",
// "html" and "xml", "graphql" and "gql"; anything else is plain text.
LanguageGrammar grammarForLanguage(const QString& displayName);

}  // namespace tolvo
