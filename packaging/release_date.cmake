# duoglance_release_date(DATE EPOCH_VAR CHANGELOG_VAR)
# DATE (YYYY-MM-DD, UTC midnight) as seconds since 1970, for SOURCE_DATE_EPOCH, and as the date
# of a Debian changelog entry ("Fri, 18 Dec 2026 00:00:00 +0000"). The days come from the civil
# date by H. Hinnant's days_from_civil, in whole-number arithmetic as math(EXPR) has it.
function(duoglance_release_date date epoch_var changelog_var)
    if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "A release date must read YYYY-MM-DD: ${date}")
    endif()
    set(year_text ${CMAKE_MATCH_1})
    set(day_text ${CMAKE_MATCH_3})
    math(EXPR year "${CMAKE_MATCH_1}")
    # A leading 1 keeps "08" and "09" from reading as octal.
    math(EXPR month "1${CMAKE_MATCH_2} - 100")
    math(EXPR day "1${CMAKE_MATCH_3} - 100")
    set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR month_index "${month} - 1")
    list(GET month_names ${month_index} month_name)
    # Years start in March, so that the leap day is the last day of a year.
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR shifted_month "(${month} + 9) % 12")
    math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era
         "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    math(EXPR epoch "${days} * 86400")
    set(weekday_names Thu Fri Sat Sun Mon Tue Wed)  # 1970-01-01 was a Thursday
    math(EXPR weekday_index "${days} % 7")
    list(GET weekday_names ${weekday_index} weekday_name)
    set(${epoch_var} ${epoch} PARENT_SCOPE)
    set(${changelog_var} "${weekday_name}, ${day_text} ${month_name} ${year_text} 00:00:00 +0000"
        PARENT_SCOPE)
endfunction()
