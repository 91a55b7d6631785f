/*
 * Groups a run's members into transactions: beginMember opens one when none is in hand, commit
 * resets the count, and the destructor undoes an unfinished batch.
 */
#include "member/MemberBatches.h"

#include "platform/DbConnection.h"

namespace member {

MemberBatches::~MemberBatches()
{
    if (m_members == 0 || !m_transaction.inTransaction())
        return;
    // An exception leaving a destructor during unwinding would end the program.
    try {
        m_transaction.rollback();
    } catch (...) {
    }
}

bool MemberBatches::beginMember()
{
    if (m_members == MembersPerCommit)
        commit();
    const bool began = m_members == 0;
    if (began)
        m_transaction.start();
    ++m_members;
    return began;
}

void MemberBatches::commit()
{
    if (m_members > 0 && m_transaction.inTransaction())
        m_transaction.commit();
    m_members = 0;
}

} // namespace member
