// manage_environment: the workspace's environments and their variables.
#include "services/mcp_tools/environment_tool.h"
#include "common/text/ascii_case.h"
#include "core/logging/app_logger.h"
#include "core/mcp/mcp_protocol.h"
#include "core/mcp/security/masked_values.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "repository/collections/collection_repository.h"
#include "repository/environments/environment_repository.h"
#include "services/mcp/mcp_confirmation.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/workspace_ui.h"

namespace tolvo::mcp {
namespace {

using R = McpSensitiveDataRedactor;
using Change = McpEnvironmentChange;

// The static is built on the first call, so `AppLogger::shared()` isn't touched during static
// initialisation, whose order between source files isn't fixed.
const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "ManageEnvironmentTool");
    return log;
}

// Either sign is enough: the type "secret" in any letter case, or a key the redactor counts as
// sensitive. An absent key or type adds nothing, so two empty optionals give false. Listing,
// adding and updating share this test, so a change here moves the masking in all three.
bool secretLike(const std::optional<std::string>& key, const std::optional<std::string>& type) {
    return (type && common::asciiLower(*type) == "secret") || (key && R::isVariableNameSensitive(*key));
}

// Turns one action name and its JSON arguments into a future holding the tool's reply. Actions
// that name an environment first resolve it through `withEnvironment`. Database reads and variable
// writes run off the event loop, environment changes go through the UI in `dispatch`, and
// deletions go through the UI's own dialog. Continuations capture `this` as a raw pointer, so the
// object must outlive the calls it started; the callback made in `buildEnvironmentTool` keeps it
// alive through a shared pointer.
class ManageEnvironment {
public:
    explicit ManageEnvironment(McpToolDependencies deps) : deps_(std::move(deps)) {}

    Future<McpToolResult> run(const std::string& action, const Json& args) {
        // Read once per call and passed down, so that resolving, asking and writing refer to one
        // workspace even if the user opens another while a question is waiting.
        const auto ws = deps_.workspaceId();
        if (action == "list") return list(ws);
        if (action == "list_variables") return listVariables(ws, args);
        if (action == "get_active") return getActive(ws);
        if (action == "set_active") return setActive(ws, args);
        if (action == "create") return create(ws, args);
        if (action == "rename") return rename(ws, args);
        if (action == "delete") return remove(ws, args);
        if (action == "add_variable") return addVariable(ws, args);
        if (action == "update_variable") return updateVariable(ws, args);
        if (action == "delete_variable") return deleteVariable(ws, args);
        // The match is exact and case-sensitive: "List" ends here.
        return tool::ready(McpToolResult::error("Unknown action: \"" + action + "\"."));
    }

private:
    using Ws = std::optional<std::int64_t>;

    // Wraps a refusal in an already finished future, so early exits have the same return type as
    // the asynchronous paths.
    static Future<McpToolResult> fail(const std::string& message) { return tool::ready(McpToolResult::error(message)); }

    // Resolves "environment_id" off the loop and hands the id on; every refusal ends the call.
    template <class Next>
    Future<McpToolResult> withEnvironment(Ws ws, const Json& args, Next next) {
        // Anything but a JSON string becomes empty text and is refused below, so an id has to
        // arrive as "12", not as the number 12.
        const auto& arg = tool::member(args, "environment_id");
        const auto text = arg.is_string() ? arg.get<std::string>() : std::string();
        // The job runs on another thread after this function has returned, so it takes its own
        // copy of the dependencies rather than reading them through `this`.
        auto deps = deps_;
        auto resolved = runInBackground([deps, ws, text]() -> std::optional<std::int64_t> {
            // A missing workspace is folded into the same empty result. `next` therefore runs only
            // when a workspace is open, and `deleteVariable` relies on this when it dereferences
            // `ws` without a check of its own.
            if (text.empty() || !ws) return std::nullopt;
            try {
                return deps.resolver->resolveEnvironment(text, *ws);
            } catch (const McpEntityResolveError&) {
                // Not found and ambiguous end alike, and the suggestions or matches in the
                // exception are dropped for the single message below. Other exceptions, such as a
                // database failure, aren't caught here and travel on through the future.
                return std::nullopt;
            }
        });
        return resolved.then([next](const std::optional<std::int64_t>& id) -> Future<McpToolResult> {
            if (!id) {
                return fail(
                    "Missing or invalid \"environment_id\" \xE2\x80\x94 pass a numeric ID or exact environment "
                    "name.");
            }
            return next(*id);
        });
    }

    // Accepts a string that is wholly an integer: "42" gives 42, while "42a", "" and the JSON
    // number 42 give nothing.
    static std::optional<std::int64_t> variableId(const Json& args) {
        const auto& arg = tool::member(args, "variable_id");
        if (!arg.is_string()) return std::nullopt;
        return readsAsId(arg.get<std::string>());
    }

    // A name of nothing but blanks counts as missing. The text comes back untrimmed; `create` and
    // `rename` trim it when they fill in the change, so " Dev " is stored as "Dev" while the
    // question and the reply quote it as given.
    static std::optional<std::string> name(const Json& args) {
        const auto& arg = tool::member(args, "name");
        if (!arg.is_string() || tool::isBlank(arg.get<std::string>())) return std::nullopt;
        return arg.get<std::string>();
    }

    // `alwaysConfirm`: asked even with auto-approve on.
    Future<McpToolResult> ask(const std::string& summary, const std::string& title,
                              std::function<Future<McpToolResult>()> next, bool alwaysConfirm = false) {
        // `next` is handed over unrun. Work that needs consent must sit wholly inside it, since
        // code beside the call would run before the user has answered.
        return tool::afterApproval(summary, title, "manage_environment", alwaysConfirm, std::move(next));
    }

    // Sends an environment change through the UI and words the reply. `success` gets the optional
    // id that the change reports; `create` puts it in its text, while `setActive` and `rename`
    // ignore it.
    Future<McpToolResult> dispatch(Change change, std::function<std::string(std::optional<std::int64_t>)> success) {
        // Tested here, at the moment of the change, because the UI may have gone away while the
        // approval question was open.
        if (!deps_.ui || !deps_.ui->isAvailable()) return fail("App UI is not available.");
        return deps_.ui->changeEnvironments(std::move(change))
            .then(
                [success](const std::optional<std::int64_t>& created) { return McpToolResult::text(success(created)); })
            .onError([](std::exception_ptr e) {
                try {
                    // An `exception_ptr` can't be inspected directly; rethrowing it is how its
                    // type is found.
                    std::rethrow_exception(e);
                } catch (const McpUiContextLost& lost) {
                    // A lost UI context carries a message meant to be shown as it stands, so it
                    // gets no "Failed: " prefix.
                    return McpToolResult::error(lost.what());
                } catch (...) {
                    return McpToolResult::error("Failed: " + exceptionMessage(e));
                }
            });
    }

    // Deletions don't pass through `ask`. The UI gets the question and the deleting step together
    // and answers whether the deletion took place, so `step` must not be started here.
    Future<McpToolResult> deleteThroughDialog(const std::string& title, const std::string& message,
                                              std::function<Future<void>()> step, const std::string& success) {
        if (!deps_.ui || !deps_.ui->isAvailable()) return fail("App UI is not available.");
        return deps_.ui->confirmDeletionWith(title, message, std::move(step))
            .then([success, title](bool deleted) {
                // A refusal is an error reply rather than a thrown exception, and both answers
                // carry their outcome with the dialog's title. The handler below is left for
                // failures of the dialog or of the step.
                return tool::withConfirmation(
                    deleted ? McpToolResult::text(success) : McpToolResult::error("User denied the deletion."),
                    {.title = title, .outcome = deleted ? "approved" : "denied"});
            })
            .onError([](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const McpUiContextLost& lost) {
                    return McpToolResult::error(lost.what());
                } catch (...) {
                    return McpToolResult::error("Failed: " + exceptionMessage(e));
                }
            });
    }

    Future<McpToolResult> list(Ws ws) {
        if (!ws) return fail(tool::kNoWorkspace);
        auto deps = deps_;
        return tool::offLoop([deps, ws] {
            Json list = Json::array();
            for (const auto& e : deps.environments->fetchEnvironments(*ws)) {
                // Ids are written as strings. That is the form `environment_id` is read in, so a
                // client can pass a listed id straight back, and a large 64-bit id isn't rounded
                // by a JSON reader that uses doubles.
                list.push_back(Json{{"id", std::to_string(e.id)}, {"name", e.name}});
            }
            Json out = Json::object();
            out["workspaceId"] = std::to_string(*ws);
            // Counted before the move on the next line, after which `list` no longer holds its
            // elements.
            const auto count = list.size();
            out["environments"] = std::move(list);
            out["count"] = count;
            return McpToolResult::text(wireText(out));
        });
    }

    Future<McpToolResult> listVariables(Ws ws, const Json& args) {
        auto deps = deps_;
        // No workspace check is needed first, since `withEnvironment` refuses the call when none
        // is open.
        return withEnvironment(ws, args, [deps](std::int64_t id) {
            return tool::offLoop([deps, id] {
                Json list = Json::array();
                for (const auto& v : deps.environments->getVariablesForEnvironment(id)) {
                    // Judged afresh for each row by key or type. A variable of type "default" is
                    // still masked when its key reads as sensitive.
                    const bool secret = secretLike(v.variableKey, v.type);
                    Json entry = Json::object();
                    entry["id"] = std::to_string(v.id);
                    entry["key"] = v.variableKey;
                    entry["type"] = v.type;
                    entry["initialValue"] = secret ? std::string(R::kRedacted) : v.initialValue;
                    entry["currentValue"] = secret ? std::string(R::kRedacted) : v.currentValue;
                    // A row with no stored flag is reported as visible, matching the default that
                    // `addVariable` applies.
                    entry["visible"] = v.visible.value_or(true);
                    entry["order"] = v.orderIndex;
                    // Present only on masked entries, so that a client can tell a hidden value
                    // from one whose real text looks like the mask.
                    if (secret) entry["isRedacted"] = true;
                    list.push_back(std::move(entry));
                }
                Json out = Json::object();
                out["environmentId"] = std::to_string(id);
                const auto count = list.size();
                out["variables"] = std::move(list);
                out["count"] = count;
                return McpToolResult::text(wireText(out));
            });
        });
    }

    Future<McpToolResult> getActive(Ws ws) {
        if (!ws) return fail(tool::kNoWorkspace);
        auto deps = deps_;
        return tool::offLoop([deps, ws] {
            Json out = Json::object();
            out["workspaceId"] = std::to_string(*ws);
            const auto active = deps.environments->getActiveEnvironmentId(*ws);
            if (!active) {
                // An explicit null with a note, in a successful reply: having no active
                // environment is a normal state, not an error.
                out["activeEnvironmentId"] = nullptr;
                out["note"] = "No environment is active for this workspace.";
                return McpToolResult::text(wireText(out));
            }
            out["activeEnvironmentId"] = std::to_string(*active);
            for (const auto& e : deps.environments->fetchEnvironments(*ws)) {
                // The name is looked up among the workspace's environments. If the active id isn't
                // in that list, the reply has the id and no "name".
                if (e.id == *active) out["name"] = e.name;
            }
            return McpToolResult::text(wireText(out));
        });
    }

    // Goes to `dispatch` without a question from this tool, unlike `create` and `rename`, as it
    // switches the selection and leaves stored variables alone.
    Future<McpToolResult> setActive(Ws ws, const Json& args) {
        return withEnvironment(ws, args, [this, ws](std::int64_t id) {
            if (!ws) return fail(tool::kNoWorkspace);
            return dispatch(
                Change{.kind = Change::Kind::setActive, .workspaceId = *ws, .environmentId = id, .name = {}},
                [id](auto) { return "Environment " + std::to_string(id) + " set as active."; });
        });
    }

    // Both checks come before the question, so the user isn't asked to approve a call that would
    // be refused anyway.
    Future<McpToolResult> create(Ws ws, const Json& args) {
        const auto given = name(args);
        if (!given) return fail("Missing required \"name\" parameter.");
        if (!ws) return fail(tool::kNoWorkspace);
        return ask("Create a new environment named \"" + *given + "\".", "Create environment", [this, ws, given] {
            return dispatch(Change{.kind = Change::Kind::create,
                                   .workspaceId = *ws,
                                   .environmentId = std::nullopt,
                                   .name = tool::trimmed(*given)},
                            [given](const std::optional<std::int64_t>& created) {
                                std::string text = "Environment \"" + *given + "\" created.";
                                // Inserted at `size() - 1`, just before the final full stop: with
                                // id 7, `Environment "Dev" created.` becomes `Environment "Dev"
                                // created (id: 7).`
                                if (created) text.insert(text.size() - 1, " (id: " + std::to_string(*created) + ")");
                                return text;
                            });
        });
    }

    Future<McpToolResult> rename(Ws ws, const Json& args) {
        // `args` is captured by value because the continuation runs after the environment has been
        // looked up, when the caller's reference may have gone. The name is therefore checked
        // after the environment: with both wrong, the client hears about `environment_id`.
        return withEnvironment(ws, args, [this, ws, args](std::int64_t id) {
            const auto given = name(args);
            if (!given) return fail("Missing required \"name\" parameter.");
            if (!ws) return fail(tool::kNoWorkspace);
            const auto idText = std::to_string(id);
            return ask("Rename environment " + idText + " to \"" + *given + "\".", "Rename environment", [=, this] {
                return dispatch(Change{.kind = Change::Kind::rename,
                                       .workspaceId = *ws,
                                       .environmentId = id,
                                       .name = tool::trimmed(*given)},
                                [=](auto) { return "Environment " + idText + " renamed to \"" + *given + "\"."; });
            });
        });
    }

    Future<McpToolResult> remove(Ws ws, const Json& args) {
        return withEnvironment(ws, args, [this, ws](std::int64_t id) {
            if (!ws) return fail(tool::kNoWorkspace);
            const auto idText = std::to_string(id);
            // The step holds its own pointer to the UI, so it needs neither `this` nor `deps_`
            // when the dialog finally runs it.
            auto ui = deps_.ui;
            return deleteThroughDialog(
                "Delete ENVIRONMENT",
                "An AI client wants to delete environment " + idText + " and all its variables. This cannot be undone.",
                [ui, id, ws]() -> Future<void> {
                    // The empty continuation drops the optional id, which a removal has no use
                    // for, and gives the `Future<void>` that the dialog expects.
                    return ui
                        ->changeEnvironments(
                            Change{.kind = Change::Kind::remove, .workspaceId = *ws, .environmentId = id, .name = {}})
                        .then([](const std::optional<std::int64_t>&) {});
                },
                "Environment " + idText + " deleted.");
        });
    }

    Future<McpToolResult> addVariable(Ws ws, const Json& args) {
        // `args` is copied for the same reason as in `rename`: the key, value, type and flag are
        // read after the lookup.
        return withEnvironment(ws, args, [this, args](std::int64_t id) {
            const auto& keyArg = tool::member(args, "key");
            if (!keyArg.is_string() || tool::isBlank(keyArg.get<std::string>())) {
                return fail("Missing required \"key\" parameter.");
            }
            const auto key = keyArg.get<std::string>();
            // The value may be left out and is then stored as an empty string; a missing type
            // becomes "default". The key alone is required, and may not be blank.
            const auto value = tool::text(args, "value").value_or("");
            const auto type = tool::text(args, "type").value_or("default");
            const auto& visibleArg = tool::member(args, "visible");
            if (!visibleArg.is_null() && !visibleArg.is_boolean())
                throw std::invalid_argument("`visible` must be a boolean");
            const bool visible = visibleArg.is_boolean() ? visibleArg.get<bool>() : true;
            // The question shows the mask instead of the value when the new variable would count
            // as secret. The row below is still filled from `value`; writing `shown` there would
            // store the mask itself.
            const auto shown = secretLike(key, type) ? std::string(R::kRedacted) : value;
            const auto idText = std::to_string(id);
            auto deps = deps_;
            return ask(
                "Add variable \"" + key + "\" to environment " + idText + " with value \"" + shown + "\".",
                "Add variable", [=] {
                    // Runs after approval and off the loop, because the insert blocks on the
                    // database. Variables are written straight to the repository, not through the
                    // UI's `changeEnvironments`.
                    return tool::offLoop([=] {
                        auto row = db::EnvironmentVariablesCompanion{};
                        row.environmentId = id;
                        row.variableKey = std::optional<std::string>(tool::trimmed(key));
                        row.type = std::optional<std::string>(type);
                        // A new variable starts with its initial and current values equal.
                        row.initialValue = std::optional<std::string>(value);
                        row.currentValue = std::optional<std::string>(value);
                        row.visible = std::optional<bool>(visible);
                        deps.environments->insertEnvironmentVariable(row);
                        return McpToolResult::text("Variable \"" + key + "\" added to environment " + idText + ".");
                    });
                });
        });
    }

    // A variable as the workspace holds it: its environment and what makes it secret.
    struct StoredVariable {
        // Null columns are replaced when this is filled: text becomes "" and the type "default".
        // Callers can compare and test the fields without handling nulls.
        std::int64_t environmentId = 0;
        std::string key;
        std::string type;
        std::string initialValue;
        std::string currentValue;
    };

    // Where a client-given variable lives: its environment, which must belong to the loaded
    // workspace (and be `environment` when one is named). Nothing when it is elsewhere.
    static std::optional<StoredVariable> storedVariable(const McpToolDependencies& deps, std::int64_t variable,
                                                        std::int64_t ws) {
        // Two steps: the variable's row by id, then the environment that row points to. The
        // variable's row isn't compared with a workspace itself, so ownership is settled through
        // its environment.
        auto database = deps.collections->database();
        const auto rows = database->environmentVariables().select(
            {.where = R"("id" = ?)", .params = {variable}, .orderBy = {}, .limit = {}});
        if (rows.empty()) return std::nullopt;
        // An environment marked as deleted doesn't match, so its variables count as missing even
        // while their rows remain.
        const auto envs = database->environments().select({.where = R"("id" = ? AND "deleted_at" IS NULL)",
                                                           .params = {rows.front().environmentId},
                                                           .orderBy = {},
                                                           .limit = {}});
        // Another workspace's variable gives the same empty result as an unknown id, so the reply
        // doesn't reveal that it exists.
        if (envs.empty() || envs.front().workspaceId != ws) return std::nullopt;
        const auto& row = rows.front();
        return StoredVariable{.environmentId = envs.front().id,
                              .key = row.variableKey.value_or(""),
                              .type = row.type.value_or("default"),
                              .initialValue = row.initialValue.value_or(""),
                              .currentValue = row.currentValue.value_or("")};
    }

    // Gives just the owner's id. Whether that is the environment the client named is for
    // `deleteVariable` to compare.
    static std::optional<std::int64_t> environmentOfVariable(const McpToolDependencies& deps, std::int64_t variable,
                                                             std::int64_t ws) {
        const auto stored = storedVariable(deps, variable, ws);
        return stored ? std::optional<std::int64_t>(stored->environmentId) : std::nullopt;
    }

    // Arguments are checked before any database work. The stored row is then read, because whether
    // the change concerns a secret depends on the old key and type as well as the new ones. The
    // question, the reply and the write are all built from that one reading.
    Future<McpToolResult> updateVariable(Ws ws, const Json& args) {
        const auto variable = variableId(args);
        if (!variable) return fail("Missing or invalid \"variable_id\" parameter.");
        const auto key = tool::text(args, "key");
        const auto given = tool::text(args, "value");
        const auto type = tool::text(args, "type");
        const auto& visibleArg = tool::member(args, "visible");
        if (!visibleArg.is_null() && !visibleArg.is_boolean())
            throw std::invalid_argument("`visible` must be a boolean");
        // Three states: true, false, and empty for "leave it alone". Defaulting to true here, as
        // `addVariable` does, would re-enable a disabled variable on an unrelated edit.
        const auto visible = visibleArg.is_boolean() ? std::optional<bool>(visibleArg.get<bool>()) : std::nullopt;
        // Presence is what counts, not content: an empty "value" is a real change that clears the
        // variable, and `visible` false is a change too.
        if (!key && !given && !type && !visible) {
            return fail("At least one of key/value/type/visible must be provided.");
        }
        if (!ws) return fail(tool::kNoWorkspace);
        const auto idText = std::to_string(*variable);
        auto deps = deps_;
        // A client names variables by id: one of another workspace is never touched.
        auto owner = runInBackground([deps, variable, ws] { return storedVariable(deps, *variable, *ws); });
        auto done = owner.then([=, this](const std::optional<StoredVariable>& stored) -> Future<McpToolResult> {
            if (!stored) return fail("Variable " + idText + " not found in this workspace.");
            // Secret when it is one now or becomes one: by its key or its type, given or kept.
            const bool secret = secretLike(stored->key, stored->type) || secretLike(key, type) ||
                                secretLike(key.value_or(stored->key), type.value_or(stored->type));
            // The mask the agent was shown for a secret value, written back, keeps the stored value.
            auto value = given;
            // Applies only if the stored variable is secret now. For a plain variable the same
            // text is an ordinary value and is written literally, even when this call also makes
            // the variable secret.
            const bool keptValue = value && isMask(*value) && secretLike(stored->key, stored->type);
            // From here `value` is what will be written and `given` what the client sent. Without
            // the reset, an agent that reads a masked list and sends it back would overwrite the
            // real secret with the mask.
            if (keptValue) value.reset();
            // Reached when the mask was the sole argument. With a new key beside it the call goes
            // on, and the summary says that the value is kept.
            if (!key && !value && !type && !visible)
                return fail("Nothing to change: \"[REDACTED]\" stands for the stored value, which stays.");
            std::vector<std::string> parts;
            if (key) parts.push_back("key\xE2\x86\x92\"" + *key + "\"");
            // This summary goes into both the question and the reply, so a secret has to be masked
            // here, before either is built.
            if (value) parts.push_back("value\xE2\x86\x92\"" + (secret ? std::string(R::kRedacted) : *value) + "\"");
            if (keptValue) parts.push_back("value kept as stored");
            if (type) parts.push_back("type\xE2\x86\x92" + *type);
            if (visible) parts.push_back(std::string("visible\xE2\x86\x92") + (*visible ? "true" : "false"));
            std::string changes;
            // Joins with a comma between entries and none at the front: a new key "host" and
            // `visible` false give `key→"host", visible→false`.
            for (std::size_t i = 0; i < parts.size(); ++i) changes += (i ? ", " : "") + parts[i];
            // A change that takes the mask off a value (a secret type made default, a name that
            // reads as a secret renamed) hands the value to every AI client: the user is always
            // asked, by the variable's name.
            const bool unmasks = secretLike(stored->key, stored->type) &&
                                 !secretLike(key.value_or(stored->key), type.value_or(stored->type));
            const std::string question = unmasks
                                             ? "Update variable \"" + stored->key + "\" (" + idText + "): " + changes +
                                                   ". Its value will become visible to AI clients."
                                             : "Update variable " + idText + ": " + changes + ".";
            auto asked = ask(
                question, "Update variable",
                [=] {
                    return tool::offLoop([=] {
                        // `value` is passed twice, for the initial and the current value, so an
                        // update sets both. Arguments that weren't given go in as empty optionals.
                        deps.environments->updateEnvironmentVariable(*variable, key, type, value, value, visible);
                        return McpToolResult::text("Variable " + idText + " updated: " + changes + ".");
                    });
                },
                unmasks);
            // `secret` covers the variable before and after the change, so one that is being
            // unmasked takes the path below as well.
            if (!secret) return asked;
            // Takes the client's raw text rather than `value`, which may have been reset, along
            // with both stored values, as the initial and current ones can differ.
            return tool::withAuditSecrets(std::move(asked),
                                          {given.value_or(""), stored->initialValue, stored->currentValue});
        });
        return done;
    }

    // Needs both ids: the environment is resolved first, then the variable's real owner is looked
    // up and the two must agree before the dialog opens.
    Future<McpToolResult> deleteVariable(Ws ws, const Json& args) {
        const auto variable = variableId(args);
        if (!variable) return fail("Missing or invalid \"variable_id\" parameter.");
        return withEnvironment(ws, args, [this, variable, ws](std::int64_t id) {
            const auto idText = std::to_string(*variable);
            auto deps = deps_;
            auto owner = runInBackground([deps, variable, ws] { return environmentOfVariable(deps, *variable, *ws); });
            return owner.then([=, this](const std::optional<std::int64_t>& environment) -> Future<McpToolResult> {
                // An empty optional is unequal to every id, so this one test refuses an unknown
                // variable, one of another workspace, and one that sits in a different environment
                // of this workspace.
                if (environment != id) {
                    return fail("Variable " + idText + " not found in environment " + std::to_string(id) + ".");
                }
                return deleteThroughDialog(
                    "Delete VARIABLE",
                    "An AI client wants to delete variable " + idText + " from environment " + std::to_string(id) +
                        ". This cannot be undone.",
                    [deps, variable, id] {
                        // The delete gets the environment's id too, since it also updates the
                        // order of the variables that remain there.
                        return runInBackground(
                            [deps, variable, id] { deps.environments->deleteVariableAndUpdateOrder(*variable, id); });
                    },
                    "Variable " + idText + " deleted.");
            });
        });
    }

    McpToolDependencies deps_;
};

}  // namespace

// Declares the schema that clients see and binds it to one runner. An action added to `run` must
// also be added to the enum here, or clients won't learn of it.
std::shared_ptr<McpTool> buildEnvironmentTool(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["action"] =
        Json{{"type", "string"},
             {"enum", Json::array({"list", "list_variables", "get_active", "set_active", "create", "rename", "delete",
                                   "add_variable", "update_variable", "delete_variable"})},
             {"description", "Operation to perform."}};
    props["environment_id"] = tool::property(
        "string",
        "The environment \xE2\x80\x94 numeric node ID or exact environment name. Required for list_variables, "
        "set_active, rename, delete, add_variable, update_variable, delete_variable.");
    props["variable_id"] = tool::property("string", "Variable ID (required for update_variable, delete_variable).");
    props["name"] = tool::property("string", "Environment name (required for create, rename).");
    props["description"] = tool::property("string", "Environment description (optional, for create).");
    props["key"] =
        tool::property("string", "Variable key/name (required for add_variable; optional for update_variable).");
    props["value"] = tool::property(
        "string", "Variable value (optional for add_variable and update_variable). Maps to initialValue on create.");
    props["type"] = Json{{"type", "string"},
                         {"enum", Json::array({"default", "secret"})},
                         {"description", "Variable type: \"default\" or \"secret\"."}};
    props["visible"] = tool::property("boolean", "Whether the variable is enabled. Default true.");
    // Only "action" is required by the schema, because the other arguments depend on the action
    // chosen. Those are checked in the runner's methods, which answer with a message naming the
    // missing one.
    McpToolDescription d{.name = "manage_environment",
                         .description =
                             "Manage environments and their variables. Supports listing, creating, "
                             "renaming, and deleting environments, plus adding, updating, and deleting "
                             "variables. Pass the \"action\" parameter to select the operation.",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"action"})};
    // One runner serves all calls of this tool. Its sole member is the dependencies, so
    // overlapping calls share no per-call state, and new members should keep it that way.
    auto runner = std::make_shared<ManageEnvironment>(deps);
    return tool::make(std::move(d), [runner](const Json& args) {
        const auto action = tool::text(args, "action").value_or("");
        if (action.empty()) return tool::ready(McpToolResult::error("Missing required \"action\" parameter."));
        Future<McpToolResult> result;
        // Some failures are thrown before a future exists: `updateVariable` throws at once when
        // `visible` is the string "yes". Turning them into a failed future lets the handler below
        // deal with both kinds.
        try {
            result = runner->run(action, args);
        } catch (...) {
            result = makeFailedFuture<McpToolResult>(std::current_exception());
        }
        // Last stop for errors that no inner handler turned into a reply. They are logged and
        // answered with the action's name, so the client gets a tool error instead of a failed
        // future.
        return result.onError([action](std::exception_ptr e) {
            logger().error("manage_environment action \"" + action + "\" failed",
                           {.error = LogError(exceptionMessage(e))});
            return McpToolResult::error("Action \"" + action + "\" failed: " + exceptionMessage(e));
        });
    });
}

}  // namespace tolvo::mcp
