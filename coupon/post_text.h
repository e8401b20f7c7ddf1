#pragma once
// The post text of 复制文案: a template the user writes, with placeholders such as
// {标题} or {推广链接} filled from the product's boxes. All texts are GBK.

#include "collect/product.h"
#include "common/text.h"

#include <string_view>
#include <vector>

namespace qv::coupon {

// A placeholder's name (without braces) and the text that takes its place.
struct PostField
{
    GbkText name;
    GbkText value;
};

// The template with every {name} of `fields` replaced by its value, as often as it
// occurs. A name not in `fields`, a brace without its partner and the values themselves
// are left as they are (a value holding "{标题}" is not filled again).
GbkText fill_post_text(std::string_view gbk_template, const std::vector<PostField>& fields);

// The placeholders with the product's texts: {标题} {店铺} {现价} {领券价格} {用券价格}
// {使用期限} {推广链接} {评语}.
std::vector<PostField> post_fields(const collect::CardContent& content);
// The template filled with those.
GbkText post_text(std::string_view gbk_template, const collect::CardContent& content);

// The template used until the user writes one.
GbkText default_post_template();

} // namespace qv::coupon
