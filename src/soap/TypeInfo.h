#pragma once

// Field tables of the service's data types. The generated binding (IsmpTypes.h) fills one
// TypeInfo per XML type; the envelope writer, the reply reader and the registrations walk
// these tables instead of knowing each class.
//
// Every field of a generated class is a std::optional: a value that was set is "specified"
// and written, an unset one is never written, and a reply field the service left out stays
// unset. Lists are std::optional<std::vector<T2>>; objects hold everything by value.

#include <cstddef>
#include <optional>
#include <vector>

namespace karvo::soap {

enum class XsType : unsigned char { String, Int16, Int32, Int64, UInt8, Boolean, Double, DateTime, Decimal, Object, List };

struct TypeInfo;

// What the generic code needs to do with std::optional<T> and std::vector<T> of one class T.
struct ValueOps
{
    void *(*emplace)(void *optionalValue);
    const void *(*get)(const void *optionalValue); // nullptr when unset
    void *(*emplaceList)(void *optionalList);
    const void *(*getList)(const void *optionalList); // nullptr when unset
    std::size_t (*count)(const void *list);
    void *(*append)(void *list);
    const void *(*at)(const void *list, std::size_t index);
    std::size_t objectSize; // sizeof(T), what one more object costs at least
};

template <typename T>
struct ValueOpsOf
{
    static void *emplace(void *p) { return &static_cast<std::optional<T> *>(p)->emplace(); }
    static const void *get(const void *p)
    {
        const auto *o = static_cast<const std::optional<T> *>(p);
        return o->has_value() ? &**o : nullptr;
    }
    static void *emplaceList(void *p) { return &static_cast<std::optional<std::vector<T>> *>(p)->emplace(); }
    static const void *getList(const void *p)
    {
        const auto *o = static_cast<const std::optional<std::vector<T>> *>(p);
        return o->has_value() ? &**o : nullptr;
    }
    static std::size_t count(const void *p) { return static_cast<const std::vector<T> *>(p)->size(); }
    static void *append(void *p) { return &static_cast<std::vector<T> *>(p)->emplace_back(); }
    static const void *at(const void *p, std::size_t i) { return &(*static_cast<const std::vector<T> *>(p))[i]; }
    static constexpr ValueOps table{&emplace, &get, &emplaceList, &getList, &count, &append, &at, sizeof(T)};
};

struct FieldInfo
{
    const char *name;            // element name
    XsType type;
    const TypeInfo *valueType;   // Object: the field's type; List: the item type
    void *(*member)(void *object); // the std::optional member inside an object of the declaring type
};

struct TypeInfo
{
    const char *name;            // XML type name; the item element name of its lists
    const char *className;       // the class holding the fields (name + "2")
    const char *modelNamespace;  // dotted model namespace
    const TypeInfo *base;        // nullptr when the type has no base
    void *(*toBase)(void *object); // the base part of an object of this type
    const FieldInfo *fields;     // own fields, in the order they are written
    std::size_t fieldCount;
    const ValueOps *ops;
};

struct ListTypeInfo
{
    const char *name;            // ArrayOfT
    const TypeInfo *item;        // its namespace is the item's
};

struct PartInfo
{
    const char *name;
    XsType type;                 // a scalar, Object or List
    const TypeInfo *valueType;   // Object: the part's type; List: the item type
};

struct OperationInfo
{
    const char *name;
    const PartInfo *parts;       // the token first, then the others in order
    std::size_t partCount;
    const TypeInfo *reply;
};

struct BindingInfo
{
    const char *interfaceName;
    const char *interfaceId;     // {XXXXXXXX-...}
    const OperationInfo *operations;
    std::size_t operationCount;
    const TypeInfo *const *types; // in registration order
    std::size_t typeCount;
    const ListTypeInfo *lists;   // in registration order
    std::size_t listCount;
};

// Const access to a field's member of a const object.
inline const void *memberOf(const FieldInfo &field, const void *object)
{
    return field.member(const_cast<void *>(object));
}

} // namespace karvo::soap
