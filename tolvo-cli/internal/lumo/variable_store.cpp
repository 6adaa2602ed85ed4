/*
 * Exposes the store's variables to scripts as objects on lumo whose functions work directly on the
 * C++ maps. lumo.variables and lumo.environment act on the same live map, so a value set through
 * one is read through the other, while lumo.collectionVariables and lumo.folderVariables each have
 * a map of their own. Names and values pass through toText, so they are stored as text.
 */
#include "internal/lumo/variable_store.h"

namespace tolvo::cli::lumo {
namespace {

// A missing name gives undefined, which a script can tell from a variable that holds the empty
// text.
JSValueRef lookup(jsc::Engine& engine, const VariableMap& map, const std::string& name) {
    const auto it = map.find(name);
    return it == map.end() ? engine.undefined() : engine.text(it->second);
}

}  // namespace

void VariableStore::set(const std::string& name, const std::string& value) {
    variables_[name] = value;
    modified_[name] = value;
}

void VariableStore::unset(const std::string& name) {
    variables_.erase(name);
    modified_[name] = "";
}

// The functions keep a reference to `scope`, not a copy, so the map must outlive the returned
// object.
JSObjectRef VariableStore::scratchScope(jsc::Engine& engine, VariableMap& scope) {
    JSObjectRef obj = engine.newObject();
    engine.set(obj, "get", engine.newFunction([&engine, &scope](const jsc::Engine::Args& a, JSValueRef*) {
        return lookup(engine, scope, engine.toText(engine.arg(a, 0)));
    }));
    engine.set(obj, "set", engine.newFunction([&engine, &scope](const jsc::Engine::Args& a, JSValueRef*) {
        scope[engine.toText(engine.arg(a, 0))] = engine.toText(engine.arg(a, 1));
        return engine.undefined();
    }));
    return obj;
}

void VariableStore::Register(jsc::Engine& engine, JSObjectRef lumo) {
    const auto get = [this, &engine](const jsc::Engine::Args& a, JSValueRef*) {
        return lookup(engine, variables_, engine.toText(engine.arg(a, 0)));
    };
    const auto set = [this, &engine](const jsc::Engine::Args& a, JSValueRef*) {
        // Inside this function the plain name set would mean the lambda; this-> picks the member,
        // which also records the change as modified.
        this->set(engine.toText(engine.arg(a, 0)), engine.toText(engine.arg(a, 1)));
        return engine.undefined();
    };

    JSObjectRef variables = engine.newObject();
    engine.set(variables, "get", engine.newFunction(get));
    engine.set(variables, "set", engine.newFunction(set));
    engine.set(variables, "has", engine.newFunction([this, &engine](const jsc::Engine::Args& a, JSValueRef*) {
        return engine.boolean(variables_.contains(engine.toText(engine.arg(a, 0))));
    }));
    engine.set(variables, "unset", engine.newFunction([this, &engine](const jsc::Engine::Args& a, JSValueRef*) {
        unset(engine.toText(engine.arg(a, 0)));
        return engine.undefined();
    }));
    engine.set(variables, "toObject", engine.newFunction([this, &engine](const jsc::Engine::Args&, JSValueRef*) {
        // Built afresh on each call: a script that changes the returned object does not change the
        // variables.
        JSObjectRef out = engine.newObject();
        for (const auto& [k, v] : variables_) engine.set(out, k, engine.text(v));
        // The cast gives the lambda the JSValueRef return type that the other functions have.
        return static_cast<JSValueRef>(out);
    }));
    engine.set(lumo, "variables", variables);
    engine.set(lumo, "collectionVariables", scratchScope(engine, collectionVars_));
    engine.set(lumo, "folderVariables", scratchScope(engine, folderVars_));

    JSObjectRef environment = engine.newObject();
    engine.set(environment, "get", engine.newFunction(get));
    engine.set(environment, "set", engine.newFunction(set));
    engine.set(lumo, "environment", environment);
}

}  // namespace tolvo::cli::lumo
