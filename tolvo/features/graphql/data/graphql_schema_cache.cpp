/*
 * Guards a map of shared schemas and a recency list with one mutex; both must hold the same URLs,
 * since eviction finds its victim through the list.
 */
#include "features/graphql/data/graphql_schema_cache.h"

#include "core/installed_instance.h"

namespace tolvo {

GraphQLSchemaCache& GraphQLSchemaCache::instance() {
    if (auto* installed = InstalledInstance<GraphQLSchemaCache>::installed()) return *installed;
    static GraphQLSchemaCache cache;
    return cache;
}

void GraphQLSchemaCache::install(GraphQLSchemaCache* object) {
    InstalledInstance<GraphQLSchemaCache>::install(object);
}

// Call with `mu_` held. Removing first keeps each URL in `order_` just once.
void GraphQLSchemaCache::touch(const std::string& url) {
    order_.remove(url);
    order_.push_back(url);
}

// Even a lookup needs the lock, because a hit moves the URL to the back of `order_`.
std::shared_ptr<const GraphQLSchema> GraphQLSchemaCache::get(const std::string& url) {
    std::lock_guard lock(mu_);
    const auto it = schemas_.find(url);
    if (it == schemas_.end()) return nullptr;
    touch(url);
    return it->second;
}

void GraphQLSchemaCache::set(const std::string& url, std::shared_ptr<const GraphQLSchema> schema) {
    std::lock_guard lock(mu_);
    schemas_[url] = std::move(schema);
    touch(url);
    // The URL just set is at the back, so it is never the one dropped.
    while (schemas_.size() > capacity) {
        schemas_.erase(order_.front());
        order_.pop_front();
    }
}

void GraphQLSchemaCache::remove(const std::string& url) {
    std::lock_guard lock(mu_);
    schemas_.erase(url);
    order_.remove(url);
}

}  // namespace tolvo
