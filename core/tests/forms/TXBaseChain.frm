object XChain: TXBaseChain
  Caption = 'base'
  Tag = 1
  object Shared: TXWidget
    Int = 1
    Text = 'base'
  end
end
